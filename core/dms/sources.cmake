list(APPEND NUK_CORE_SOURCES
  dms/DmsLib.h dms/DmsLib.cpp
  dms/NukCompress.h dms/NukCompress.cpp
  dms/NukHttp.h dms/NukHttp.cpp
  dms/DmsConnectionTextSource.h dms/DmsConnectionTextSource.cpp
)
