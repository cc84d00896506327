#include "platform/desktop/fake_connectivity_source.h"

namespace zumbel::platform::desktop {

FakeConnectivitySource::FakeConnectivitySource(ConnectionTypes initial, QObject *parent)
    : ConnectivitySource(parent), current_(std::move(initial))
{
}

QCoro::Task<ConnectionTypes> FakeConnectivitySource::checkConnectivity()
{
    ++checks_;
    co_return current_;
}

void FakeConnectivitySource::setTypes(const ConnectionTypes &types)
{
    current_ = types;
    publish(types);
}

} // namespace zumbel::platform::desktop

#include "moc_fake_connectivity_source.cpp"
