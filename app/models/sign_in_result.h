#pragma once

#include <QString>

namespace kv {

// Whether the user is signed in and, when not, the step the pool asks for
// ("CONFIRM_SIGN_IN_WITH_NEW_PASSWORD", "CONFIRM_SIGN_UP", ...).
struct SignInResult {
    bool isSignedIn = false;
    QString nextStep;
};

struct SignUpResult {
    bool isSignUpComplete = false;
    QString nextStep;
};

} // namespace kv
