#include "platform/desktop/fake_connectivity_source.h"

namespace zumbel::platform::desktop {

FakeConnectivitySource::FakeConnectivitySource(ConnectionTypes initial, QObject *parent)
    : ConnectivitySource(parent), current_(std::move(initial))
{
}

QCoro::Task<ConnectionTypes> FakeConnectivitySource::checkConnectivity()
{
    ++checks_;
    // A copy: QCoro's co_return of a member moves it out.
    ConnectionTypes types = current_;
    co_return types;
}

void FakeConnectivitySource::setTypes(const ConnectionTypes &types)
{
    current_ = types;
    publish(types);
}

} // namespace zumbel::platform::desktop

#include "moc_fake_connectivity_source.cpp"
