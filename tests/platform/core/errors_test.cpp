/*
 * Checks the text shown for an error, whether passed as an exception or an exception_ptr, and that
 * BackendError hands back the parts it was built from.
 */
#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace zumbel::platform::core;

TEST(Errors, ErrorTextIsTheMessageWithoutExceptionPrefixes)
{
    EXPECT_EQ(errorText(BackendError(409, "23505", "duplicate key value")), "duplicate key value");
    EXPECT_EQ(errorText(ZumbelError("Exception: Could not create account")), "Could not create account");
    // The prefix is removed wherever it occurs, not just at the start.
    EXPECT_EQ(errorText(std::runtime_error("Exception: a Exception: b")), "a b");
    EXPECT_EQ(errorText(std::make_exception_ptr(DecodeError("children.id", "required, absent"))),
              "children.id: required, absent");
    // A null pointer holds nothing to rethrow and yields empty text.
    EXPECT_EQ(errorText(std::exception_ptr{}), "");
}

TEST(Errors, BackendErrorKeepsItsParts)
{
    const BackendError e(406, "PGRST116", "no rows", "0 rows", "hint");
    EXPECT_EQ(e.status(), 406);
    EXPECT_EQ(e.code(), "PGRST116");
    EXPECT_STREQ(e.what(), "no rows");
    EXPECT_EQ(e.details(), "0 rows");
}
