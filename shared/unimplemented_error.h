// Raised by providers that only the start-up can fill, when read without
// being overridden.
#pragma once

#include "platform/core/errors.h"

namespace zumbel {

class UnimplementedError : public platform::core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

} // namespace zumbel
