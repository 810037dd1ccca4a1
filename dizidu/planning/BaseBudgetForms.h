#pragma once

// Puts the estimation page ("תחשיב"), the income page ("הכנסות") and the
// project tools menu (both tools buttons) into the budget window. Call
// before the window is built.
void InstallBaseBudgetForms();
