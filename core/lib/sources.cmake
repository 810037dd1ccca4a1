list(APPEND NUK_CORE_SOURCES
  lib/MultiLanguage.h lib/MultiLanguage.cpp
  lib/SqlLiterals.h lib/SqlLiterals.cpp
)
