list(APPEND NUK_UI_SOURCES
  login/PasswordHash.h login/PasswordHash.cpp
  login/FirstAdminForm.h login/FirstAdminForm.cpp
  login/SecurityForm.h login/SecurityForm.cpp
  login/ErrorMsg.h login/ErrorMsg.cpp
  login/AccessForbidden.h login/AccessForbidden.cpp
)
