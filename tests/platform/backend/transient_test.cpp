// Which failures may succeed later.
#include "platform/backend/secret_store.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace zumbel::platform;

TEST(Transient, ClassifiesFailures)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool transient;
    };
    // The backend's own answers name a code; an answer without one came from
    // something in between.
    auto backend = [](int status) { return std::make_exception_ptr(core::BackendError(status, "PGRST000", "x")); };
    auto between = [](int status) { return std::make_exception_ptr(core::BackendError(status, {}, "<html>")); };
    const std::vector<Case> cases = {
        {"no answer / timeout", backend(0), true},
        {"expired token", backend(401), true},
        {"request timeout", backend(408), true},
        {"rate limited", backend(429), true},
        {"server error", backend(500), true},
        {"bad gateway", backend(502), true},
        {"last 5xx", backend(599), true},
        {"bad request", backend(400), false},
        {"row denied", backend(403), false},
        {"not found", backend(404), false},
        {"single-row failure", backend(406), false},
        {"conflict", backend(409), false},
        {"unprocessable", backend(422), false},
        {"a portal's redirect", between(302), true},
        {"a proxy's refusal", between(403), true},
        {"no route at the gateway", between(404), true},
        {"a proxy asking for credentials", between(407), true},
        {"an unknown answer without code", between(418), true},
        {"no answer, without code", between(0), true},
        {"decode failure", std::make_exception_ptr(core::DecodeError("f", "bad")), false},
        {"own failure", std::make_exception_ptr(core::ZumbelError("Auth session missing!")), false},
        {"credential store", std::make_exception_ptr(backend::SecretStoreUnavailable("none")), false},
        {"foreign exception", std::make_exception_ptr(std::runtime_error("x")), false},
        {"no exception", std::exception_ptr(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backend::isTransient(c.error), c.transient) << c.name;
}
