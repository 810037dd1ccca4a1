list(APPEND NUK_CORE_SOURCES
  lib/MultiLanguage.h lib/MultiLanguage.cpp
  lib/SqlLiterals.h lib/SqlLiterals.cpp
  lib/TextHelpers.h lib/TextHelpers.cpp
  lib/DateHelpers.h lib/DateHelpers.cpp
  lib/Msg.h lib/Msg.cpp
  lib/MessageBoxes.h lib/MessageBoxes.cpp
  lib/QueryFactory.h lib/QueryFactory.cpp
  lib/RunLock.h lib/RunLock.cpp
  lib/CodePages.h lib/CodePages.cpp
  lib/Splash.h lib/Splash.cpp
  lib/ControlHelpers.h lib/ControlHelpers.cpp
  lib/ProgramParams.h lib/ProgramParams.cpp
  lib/SelectProject.h lib/SelectProject.cpp
  lib/DatasetHelpers.h lib/DatasetHelpers.cpp
  lib/QuantityTables.h lib/QuantityTables.cpp
  lib/ExecutionTables.h lib/ExecutionTables.cpp
  lib/MddLib.h lib/MddLib.cpp
  lib/GetMddValForm.h lib/GetMddValForm.cpp
  lib/IndexServiceHttp.h lib/IndexServiceHttp.cpp
  lib/SyncLib.h lib/SyncLib.cpp
  lib/NukLib.h lib/NukLib.cpp
  lib/BackupAndRestore.h lib/BackupAndRestore.cpp
  lib/WebFileStore.h lib/WebFileStore.cpp
  lib/ProgramUpdate.h lib/ProgramUpdate.cpp
)
list(APPEND NUK_CORE_SOURCES
  lib/ReportHelpers.h lib/ReportHelpers.cpp
  lib/ReportLogo.h lib/ReportLogo.cpp
)
list(APPEND NUK_CORE_SOURCES
  lib/NumberRange.h
  lib/Formula.h lib/Formula.cpp
  lib/DatabaseBackup.h lib/DatabaseBackup.cpp
)
