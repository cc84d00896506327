// Which failures may succeed later, may have reached the backend, leave a
// write's outcome unknown, or say nothing of the backend's own.
#include "platform/backend/secret_store.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace zumbel::platform;

// The table pairs one error with the four answers expected of the classifiers, which are asked
// separately, so a change to one of them shows up only in its own column. In these rows the
// answers nest: connection implies unknown, unknown implies reached, and reached implies
// transient. A new row that breaks this order needs a reason.
TEST(Transient, ClassifiesFailures)
{
    // transient: may succeed later. reached: a write failed so may have
    // reached the backend. unknown: nobody told its outcome. connection: the
    // text says nothing of the backend's own.
    struct Case {
        const char *name;
        // Holding an exception_ptr lets one table mix unrelated exception types, and also the null
        // pointer of the last row, which must answer false four times.
        std::exception_ptr error;
        bool transient;
        bool reached;
        bool unknown;
        bool connection;
    };
    // The backend's own answers name a code; an answer without one came from
    // something in between.
    auto backend = [](int status) { return std::make_exception_ptr(core::BackendError(status, "PGRST000", "x")); };
    // The empty code is the only thing that marks an answer as not the backend's. With a code, 403
    // is final and all four answers are false; without one it may be retried and its outcome is
    // unknown.
    auto between = [](int status) { return std::make_exception_ptr(core::BackendError(status, {}, "<html>")); };
    // Errors built by page() also count as connection failures, which between() errors do only at
    // status 0. So 502 has a known outcome with a code, an unknown one without, and is a
    // connection failure as a page.
    auto page = [](int status) { return std::make_exception_ptr(core::BackendError::page(status, "<html>")); };
    // 401 and 429 are the rows that are transient yet not reached: the request was turned away, so
    // no write can have happened.
    const std::vector<Case> cases = {
        {"no answer / timeout", backend(0), true, true, true, true},
        {"expired token", backend(401), true, false, false, false},
        {"request timeout", backend(408), true, true, true, false},
        {"rate limited", backend(429), true, false, false, false},
        {"server error", backend(500), true, true, false, false},
        {"bad gateway", backend(502), true, true, false, false},
        {"last 5xx", backend(599), true, true, false, false},
        {"bad request", backend(400), false, false, false, false},
        {"row denied", backend(403), false, false, false, false},
        {"not found", backend(404), false, false, false, false},
        {"single-row failure", backend(406), false, false, false, false},
        {"conflict", backend(409), false, false, false, false},
        {"unprocessable", backend(422), false, false, false, false},
        {"a portal's redirect", between(302), true, true, true, false},
        {"a proxy's refusal", between(403), true, true, true, false},
        {"no route at the gateway", between(404), true, true, true, false},
        {"a proxy asking for credentials", between(407), true, true, true, false},
        {"an unknown answer without code", between(418), true, true, true, false},
        {"a gateway's error without code", between(504), true, true, true, false},
        {"no answer, without code", between(0), true, true, true, true},
        {"a proxy's refusal page", page(403), true, true, true, true},
        {"a portal's sign-in page for a write", page(200), true, true, true, true},
        {"a gateway's error page", page(502), true, true, true, true},
        {"decode failure", std::make_exception_ptr(core::DecodeError("f", "bad")), false, false, false, false},
        {"own failure", std::make_exception_ptr(core::ZumbelError("Auth session missing!")), false, false, false,
         false},
        {"credential store", std::make_exception_ptr(backend::SecretStoreUnavailable("none")), false, false, false,
         false},
        {"foreign exception", std::make_exception_ptr(std::runtime_error("x")), false, false, false, false},
        {"no exception", std::exception_ptr(), false, false, false, false},
    };
    for (const Case &c : cases) {
        // The checks are EXPECT, so one wrong answer does not hide the remaining ones, and the
        // streamed name tells which row failed.
        EXPECT_EQ(backend::isTransient(c.error), c.transient) << c.name;
        EXPECT_EQ(backend::mayHaveReached(c.error), c.reached) << c.name;
        EXPECT_EQ(backend::isOutcomeUnknown(c.error), c.unknown) << c.name;
        EXPECT_EQ(backend::isConnectionFailure(c.error), c.connection) << c.name;
    }
}
