#pragma once
// The application object of the window program.
#include <wx/app.h>

class FLOXA3Main : public wxApp {
public:
    // Reads the case title, starts the engine, then opens and paints the main
    // window. Always true.
    bool OnInit() override;
};
