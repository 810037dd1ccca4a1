list(APPEND NUK_UI_SOURCES
  controls/SpeedButton.h controls/SpeedButton.cpp
  controls/Hlp.h controls/Hlp.cpp
  controls/HlpWithFind.h controls/HlpWithFind.cpp
  controls/NukListBoxNoDb.h controls/NukListBoxNoDb.cpp
  controls/NukListBox.h controls/NukListBox.cpp
  controls/NukListBtn.h controls/NukListBtn.cpp
  controls/NukMonth.h controls/NukMonth.cpp
  controls/NukNavigator.h controls/NukNavigator.cpp
  controls/GeneralMasterDetailForm.h controls/GeneralMasterDetailForm.cpp
  controls/HelpWindow.h controls/HelpWindow.cpp
  controls/StringGrid.h controls/StringGrid.cpp
  controls/ComboBoxAdv.h controls/ComboBoxAdv.cpp
  controls/GetUserStr.h controls/GetUserStr.cpp
  controls/RejectForm.h controls/RejectForm.cpp
  controls/ErrRep.h controls/ErrRep.cpp
  controls/DirectoryDialog.h controls/DirectoryDialog.cpp
  controls/SplashForm.h controls/SplashForm.cpp
  controls/ScanForm.h controls/ScanForm.cpp
  controls/DateForm.h controls/DateForm.cpp
  controls/HlpTpr.h controls/HlpTpr.cpp
  controls/MashHelpListView.h
  controls/CalculateForm.h controls/CalculateForm.cpp
  controls/DBCheckBox.h controls/DBCheckBox.cpp
  controls/DBRadioGroup.h controls/DBRadioGroup.cpp
  controls/DBMemo.h controls/DBMemo.cpp
  controls/FieldDataLink.h controls/FieldDataLink.cpp
)
