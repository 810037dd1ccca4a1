#pragma once

#include <QString>

// The web file store: customers who keep their documents on the maker's
// tenders site (the customer setting SaveFilesOnCloud) get attached files
// uploaded there and fetched into a local "FILES" folder when needed. With
// the store off every operation works on the ordinary path.

// Set by the customer-number look-up of the business library.
void SetWebFileStoreMode(bool on, int customerNumber);
bool WebFileStoreOn();

// On: uploads the existing file under the new file's key and answers true
// (a failed upload raises); off: the file copy (false when it failed).
bool StoreCopyFile(const QString &existingFile, const QString &newFile, bool failIfExists);
// On: "FILES/" + the store key in the local copy folder (made when missing;
// when it cannot be made, a message and a silent abort); off: the path.
QString StoreLocalPath(const QString &path);
QString FetchStoreFile(const QString &path);
// On: downloads the stored file into its local path (kept when reuse is
// asked and it exists); raises "File on Kesto server not found <key> (…)".
QString FetchStoreFileEx(const QString &path, bool reuseLocalCopy);
void StoreUploadFile(const QString &path);
// On: sends the local file as the stored path's key. The server's answer is
// checked: a failed upload raises and is never counted as saved.
void UploadToFileStore(const QString &localFile, const QString &storedPath);

// The addresses on the tenders site (https).
QString StoreDownloadUrl(const QString &path);
QString StoreUploadUrl();
