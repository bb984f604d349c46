// The product's original-image view: the facts of the single selected job's source.
#pragma once

#include "libs/guicontrols/tcoriginalview.h"

class oxOriginalView : public tcOriginalView
{
public:
    using tcOriginalView::tcOriginalView;
    void OnUpdate(wxView* sender, wxObject* hint) override;
};
