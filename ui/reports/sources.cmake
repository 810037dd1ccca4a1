list(APPEND NUK_UI_SOURCES
  reports/QuickRepAdv.h reports/QuickRepAdv.cpp
  reports/NukPrintSetup.h reports/NukPrintSetup.cpp
  reports/NukPrev.h reports/NukPrev.cpp
  reports/NukQuickRep.h reports/NukQuickRep.cpp
  reports/GridToExcel.h reports/GridToExcel.cpp
  reports/ExportedFiles.h reports/ExportedFiles.cpp
  reports/ReportSending.h reports/ReportSending.cpp
)
# The printed supplier order (both the orders and the delivery-notes programs).
list(APPEND NUK_UI_SOURCES
  reports/OrderRep.h reports/OrderRep.cpp
)
# The budget-control page of the printed bill and supplier invoice.
list(APPEND NUK_UI_SOURCES
  reports/TkzForHozaot.h reports/TkzForHozaot.cpp
)
# The resource control grid of a contract's bill or a supplier's invoice
# (Dizidu's bills and approval windows, Dunra's invoice window).
list(APPEND NUK_UI_SOURCES
  reports/BakaraForTpr.h reports/BakaraForTpr.cpp
)
# The page every printed bill and supplier invoice builds on, and the
# signatures page of both (Dizidu's bills, Dunra's invoices).
list(APPEND NUK_UI_SOURCES
  reports/DocumentReportPage.h reports/DocumentReportPage.cpp
  reports/HHRep_Hatimot.h reports/HHRep_Hatimot.cpp
)
