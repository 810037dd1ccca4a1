list(APPEND NUK_UI_SOURCES
  office/OutlookMail.h office/OutlookMail.cpp
  office/MailCompose.h office/MailCompose.cpp
  office/MailSettingsForm.h office/MailSettingsForm.cpp
  office/MailFailureText.h office/MailFailureText.cpp
)
