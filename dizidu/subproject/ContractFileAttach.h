#pragma once

#include <QString>

class TDM;

// Attaching a document (a local file or a scanned page) to the current row
// of the contract's files (TDM::Tb_HozFiles, field Path, named by FileNum)
// or of its guarantees (TDM::Tb_Arvut, field FileName, named by Arvut),
// or of a bill's files (TDM::Tb_Files, field FileName, named by Mis, under
// root/Pr/Tpr/Num).
//
// Files kept as links (FilesDirSaveLink) store the source's document key
// and copy nothing. Otherwise the source is copied (or uploaded, in web
// file-store mode) to root/Pr/Tpr/<number><extension> first; only a copy
// that succeeded stores the name in the row (posted), and the source is
// deleted, when the settings ask for it, only after the copy was found
// whole. A missing root, a folder that cannot be made or a failed copy
// shows its message and leaves the row and the source as they were.
class TContractFileAttach
{
public:
    enum class Target { ContractFile, Guarantee, BillFile };
    // True when the row took the document.
    static bool Attach(TDM &dm, Target target, const QString &source);
    // True when both files hold the same bytes.
    static bool SameContents(const QString &a, const QString &b);
};
