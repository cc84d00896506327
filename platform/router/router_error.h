// A route table the router cannot work with (found when the router is made).
#pragma once

#include "platform/core/errors.h"

namespace zumbel::platform::router {

class RouterError : public core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

} // namespace zumbel::platform::router
