// A window or display operation the platform could not carry out.
#pragma once

#include "platform/core/errors.h"

namespace zumbel::platform::desktop {

class WindowError : public core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

} // namespace zumbel::platform::desktop
