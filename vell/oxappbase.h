// The application base of the product over the image application: it owns the document
// manager that makes every job document, and registers the resize methods.
#pragma once
#include "libs/wxapp/tcimageapp.h"

class oxDocManager;
class wxConfigBase;

class oxAppBase : public tcImageApp
{
public:
    oxAppBase() = default;
    ~oxAppBase() override;

    // Null until the first job needs it.
    oxDocManager* GetDocManager() const { return docManager; }
    // Takes ownership (null deletes the one held).
    void SetDocManager(oxDocManager* manager);
    // The one made on first use.
    oxDocManager* EnsureDocManager();

    // The methods in the order of the method choice everywhere; the configuration is the
    // open product configuration (the methods read nothing of it yet).
    static void RegisterResizeMethods(oxAppBase* app, wxConfigBase* config);

private:
    oxDocManager* docManager = nullptr;
};
