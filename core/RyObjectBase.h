#ifndef KESTREL_RYOBJECTBASE_H
#define KESTREL_RYOBJECTBASE_H

// Common base of the transport-layer, interface and camera objects. The window
// program hands the selected object around as a const CRyObjectBase* and tells the
// kinds apart by dynamic type, so the base must stay polymorphic.
class CRyObjectBase
{
public:
    CRyObjectBase();
    virtual ~CRyObjectBase();

    // Same-address flag: set by the device manager at the end of a refresh when
    // another interface (or camera) shares this object's address.
    virtual void SetSameIPFlag(bool bSame);
    virtual bool GetSameFlag() const;

private:
    bool m_bSameIP;
};

#endif
