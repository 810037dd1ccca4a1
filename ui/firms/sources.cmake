list(APPEND NUK_UI_SOURCES
  firms/KblRules.h firms/KblRules.cpp
  firms/KblMgrForm.h firms/KblMgrForm.cpp firms/KblMgrSave.cpp firms/KblMgrAssignments.cpp
  firms/FirmContacts.h firms/FirmContacts.cpp
  firms/OldSystemKbl.h firms/OldSystemKbl.cpp
  firms/HlpKblWorker.h firms/HlpKblWorker.cpp
  firms/HlpKbl.h firms/HlpKbl.cpp
  firms/HlpKblWorkerEditForm.h firms/HlpKblWorkerEditForm.cpp
  firms/KblMgrClasses.cpp
)
