list(APPEND NUK_UI_SOURCES
  expenses/ExpenseInfoForm.h expenses/ExpenseInfoForm.cpp
)
