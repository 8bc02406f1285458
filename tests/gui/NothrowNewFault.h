#pragma once
// Allocation failures of the window program's widgets, on request. The program allocates its
// widgets with the nothrow operator new and Qt never uses it, so a binary that links
// NothrowNewFault.cpp (its replacement of that operator) can fail one widget of the
// program's without hitting any allocation of Qt's.
#include <cstddef>

// Refuses, for its life, one nothrow allocation: the one after nLetThrough more whose size
// is nSize (0: any size).
class CRefuseNothrowNew
{
public:
    CRefuseNothrowNew(std::size_t nSize, int nLetThrough);
    ~CRefuseNothrowNew();
    CRefuseNothrowNew(const CRefuseNothrowNew&) = delete;
    CRefuseNothrowNew& operator=(const CRefuseNothrowNew&) = delete;
};
