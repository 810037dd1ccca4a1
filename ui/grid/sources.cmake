list(APPEND NUK_UI_SOURCES
  grid/NukColumn.h grid/NukColumn.cpp
  grid/NukGridColumnsProxy.h grid/NukGridColumnsProxy.cpp
  grid/NukGridDelegate.h grid/NukGridDelegate.cpp
  grid/NukGridHeader.h grid/NukGridHeader.cpp
  grid/CanvasPanel.h grid/CanvasPanel.cpp
  grid/PopupListbox.h grid/PopupListbox.cpp
  grid/NukInplaceEdit.h grid/NukInplaceEdit.cpp
  grid/InplaceMemo.h grid/InplaceMemo.cpp
  grid/GridSearch.h grid/GridSearch.cpp
  grid/NukGrid.h grid/NukGrid.cpp
  grid/NukGridEditing.cpp
  grid/NukGridSearch.cpp
  grid/NukGridLayout.cpp
  grid/GridHelpers.h grid/GridHelpers.cpp
  grid/GridStyle.h grid/GridStyle.cpp
  grid/GridSupportMenu.h grid/GridSupportMenu.cpp
  grid/Gridopt.h grid/Gridopt.cpp
  grid/TotalsStrip.h grid/TotalsStrip.cpp
  grid/GeneralTableForm.h grid/GeneralTableForm.cpp
)
