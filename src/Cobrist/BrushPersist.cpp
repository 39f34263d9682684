#include "Cobrist/BrushPersist.h"

#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"

cBrushPersist::cBrushPersist()
    : cPersistClientBase("Cobrist"), m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)) {}

cBrushPersist::~cBrushPersist() {
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Release();
}

void BrushPersistCreate() {
    cAutoIPtr<IPersistClientManager> manager(AppGetObj<IPersistClientManager>(IID_IPersistClientManager));
    if (manager == nullptr)
        return;
    cAutoIPtr<IPersistClient> client(new cBrushPersist);
    manager->AddClient(client);
}

// The client stays registered for as long as the persist client manager
// keeps it.
void BrushPersistTerm() {}
