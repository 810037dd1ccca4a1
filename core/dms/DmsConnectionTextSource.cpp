/*
 * Hands both texts to the free RequestConnectionString and descrambles its reply.
 */
#include "DmsConnectionTextSource.h"

#include "DmsLib.h"

QString TDmsConnectionTextSource::RequestConnectionString(const QString &first, const QString &second)
{
    return DescrambleDigitString(::RequestConnectionString(first, second));
}
