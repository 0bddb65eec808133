// Shared inside the class library: component paths as references name them,
// and the references a form reader left pending for a form not yet read,
// which die with the component holding them.
#pragma once

#include "vcl/System.h"

namespace vcl {

class TComponent;

// The component at a dotted path of names from root ("Owner" first is root
// itself); null when one is missing.
TComponent* FindComponentPath(TComponent* root, const String& path);

// Forgets the pending references read into root's form or held by component.
void DropPendingReferences(TComponent* component);

} // namespace vcl
