/*
 * Returns a fixed string literal, which callers must not free.
 */
#include "AccessForbidden.h"

const char *AccessForbiddenText()
{
    return "הגישה אסורה. פנה למנהל המערכת לקבלת אישור כניסה.";
}
