#pragma once

// The Hebrew text shown to a user without a program's right, whatever the
// interface language; every program of the suite shows the same.
const char *AccessForbiddenText();
