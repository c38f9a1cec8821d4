#include "gui/main/floxa3_main.h"

#include <clocale>
#include <string>

#include "engine/setup/run/engine_start.h"
#include "engine/state/case_text.h"
#include "gui/main/case_title.h"
#include "gui/main/floxa_frame.h"

bool FLOXA3Main::OnInit() {
    // The toolkit may have taken the user's locale. This thread calls the
    // engine's writers directly, and a decimal comma must never reach a case
    // file; text is converted explicitly, so only the number format is reset.
    std::setlocale(LC_NUMERIC, "C");

    readTitleWordFromControl();
    // Copied before the engine starts: from then on its thread may rewrite
    // the title while it reads the case.
    const std::string titleWord = Title + 1;
    startEngine();

    auto* frame = new FLOXAFrame(nullptr, mainWindowCaption(titleWord.c_str()));
    frame->SetBackgroundColour(*wxWHITE);
    frame->setShownTitle(caseText(titleWord.c_str()));
    frame->Show(true);
    frame->DrawStatus();
    return true;
}
