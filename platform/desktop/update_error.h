// An update check that could not be made or answered.
#pragma once

#include "platform/core/errors.h"

namespace zumbel::platform::desktop {

class UpdateError : public core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

} // namespace zumbel::platform::desktop
