// TEMPORARY (branch i22-contracts): a stand-in for a routine another branch
// builds at the same time; removed when both meet in main.
#include "DM.h"

void TDM::WriteContractPrintData() {}
