list(APPEND NUK_UI_SOURCES
  orders/TmForOrderForm.h orders/TmForOrderForm.cpp
  orders/SpkForm.h orders/SpkForm.cpp
  orders/UpdateKamForm.h orders/UpdateKamForm.cpp
  orders/GetTarTokef.h orders/GetTarTokef.cpp
  orders/GetParam.h orders/GetParam.cpp
  orders/AboutForm.h orders/AboutForm.cpp
  orders/HlpPr.h orders/HlpPr.cpp
)
# Item catalogue search (shared with the delivery-notes program).
list(APPEND NUK_UI_SOURCES
  orders/FindItemNuk.h orders/FindItemNuk.cpp
)
# The supplier-item search all three programs register, with its price history.
list(APPEND NUK_UI_SOURCES
  orders/SupplierItemSearch.h
  orders/FindItemSpk.h orders/FindItemSpk.cpp
  orders/PrcHistory.h orders/PrcHistory.cpp
)
