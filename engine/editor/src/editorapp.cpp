/*
 * Keeps one running flag, which Start and Stop set through Switch, in an object registered with
 * the application.
 */
#include "editor/editorapp.h"

#include "comtools/apis/aggmember.h"
#include "quillon/appmember.h"

namespace {

class cEditorApp final : public cCTCM1<IEditorApp, &IID_IEditorApp> {
public:
    HRESULT Start() override { return Switch(true); }
    HRESULT Stop() override { return Switch(false); }
    // No geometry view is open here, so there is no active cursor.
    IEditBrushCursor* GetCurrentCursor() override { return nullptr; }

private:
    HRESULT Switch(bool running) {
        // A repeated call changes nothing: a second Start, or a Stop before any Start, gets
        // S_FALSE, which still passes SUCCEEDED.
        if (m_Running == running)
            return S_FALSE;
        m_Running = running;
        return S_OK;
    }

    bool m_Running = false;
};

}  // namespace

HRESULT EditorAppCreate() { return AppRegisterMember(new cEditorApp, "Editor App", 0x8000); }
