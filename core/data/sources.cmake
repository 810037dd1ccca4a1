list(APPEND NUK_CORE_SOURCES
  data/NukParam.h data/NukParam.cpp
  data/NukVariant.h data/NukVariant.cpp
  data/Database.h data/Database.cpp
  data/NukDatabase.h data/NukDatabase.cpp
  data/AppNuk.h data/AppNuk.cpp
  data/ConnectionSetup.h data/ConnectionSetup.cpp
  data/ConnectionBootstrap.h data/ConnectionBootstrap.cpp
  data/SpeedQuery.h data/SpeedQuery.cpp
  data/ErrorTranslation.h data/ErrorTranslation.cpp
  data/SessionFolder.h data/SessionFolder.cpp
  data/Query.h data/Query.cpp
  data/NukTable.h data/NukTable.cpp
  data/DatasetDecl.h data/DatasetDecl.cpp
  data/GetQuery.h
  data/NukUpdateSql.h data/NukUpdateSql.cpp
  data/DateFieldText.h data/DateFieldText.cpp
  data/BugsLog.h data/BugsLog.cpp
)
