// Whether a class is an OLE object class, read from the registry the way the
// system marks one: the class key of the classes root, in the registry view
// of the process's own bitness (the view OLE makes the class from).
//
// A class is an OLE object class when its key carries one of the marks that
// only OLE gives a class:
//   Insertable  - the container's insert-object dialog lists it;
//   Ole1Class   - an OLE 1 server's class, which OLE converts;
//   MiscStatus  - the OLEMISC bits of its objects (OleRegGetMiscStatus);
//   Verb        - the verbs of its objects (OleRegEnumVerbs);
//   Control     - an OLE control;
// or when it is one of OLE's own static picture classes, whose objects ole32
// makes itself (OleCreateStaticFromData gives them those classes) and which
// the system registers with ole32 as their server and no mark at all.
// Other marks of a class (ProgID, DefaultIcon, TypeLib) are given to any
// component, OLE object or not.
#pragma once

#include <windows.h>

namespace rv {

enum class ClassKind {
    Unregistered,  // no server or handler is registered: OLE's default handler stands in
    OleObject,     // registered, and an OLE object class
    NotOleObject,  // a server or handler is registered, but the class is no OLE object class
    Unreadable,    // its key could not be read just now
};

// What the key `clsidKey` (the classes root's "CLSID", opened for reading)
// says of the class. Servers that count: InprocServer32, InprocHandler32,
// LocalServer32.
ClassKind KindOfClass(HKEY clsidKey, REFCLSID clsid);

}  // namespace rv
