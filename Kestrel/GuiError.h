#pragma once
#include <QString>

// Process-wide record of a failed widget construction: a Qt constructor cannot return a
// result, so the window's children set this and their creator reads it right afterwards.
// GUI thread only.
class CGuiError
{
public:
    CGuiError() = delete;

    static void SetLastErrorInfo(const QString& strInfo);
    static QString GetLastErrorInfo();
    static void SetSuccessStatus(bool bSuccess);
    static bool IsSuccess();
    static void Reset();

private:
    static QString ms_strLastErrorInfo;
    static bool ms_bSuccess;
};
