/*
 * Stores the same-address flag, which starts false and changes only through SetSameIPFlag.
 */
#include "RyObjectBase.h"

CRyObjectBase::CRyObjectBase() : m_bSameIP(false)
{
}

CRyObjectBase::~CRyObjectBase()
{
}

void CRyObjectBase::SetSameIPFlag(bool bSame)
{
    m_bSameIP = bSame;
}

bool CRyObjectBase::GetSameFlag() const
{
    return m_bSameIP;
}
