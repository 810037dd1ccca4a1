#pragma once

#include <QString>

class TDatabase;
class TNukHttp;

// Warnings about a contract's contractor, shown and mailed when a contract
// is opened and when bills are approved: a trade licence or professional
// insurance (SpkToSpkHH.TokefRishayon / TokefBituah, the earlier decides)
// and the current guarantee that expires first (ctArvut), each when expired
// or expiring within Setup_Ext1.Arvut_Days days. A warning is shown (tall
// message box) when showMessages is set and queued on the maker's server
// as an HTML mail to the project's guarantees manager when a client is
// given (nothing for an empty address). A guarantee warning with
// abortOnGuarantee aborts the calling operation silently (NukAbort) after
// its delivery; the licence warning never aborts. Database and server
// errors raise.
void CheckContractorExpiryWarnings(TNukHttp *http, TDatabase *database, const QString &project,
                                   const QString &contract, bool showMessages, bool abortOnGuarantee);
