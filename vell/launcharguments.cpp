#include "vell/launcharguments.h"

LaunchRequest ClassifyLaunch(const wxArrayString& arguments)
{
    LaunchRequest request;
    size_t first = 0;
    if (first < arguments.size() && arguments[first].IsSameAs(wxS("--noversion"), false)) ++first;
    const bool helperLaunch = first < arguments.size() && arguments[first] == wxS("--lr");
    if (helperLaunch)
        ++first;
    else
        for (size_t i = first; i < arguments.size(); ++i)
            if (arguments[i].StartsWith(wxS("-")))
            {
                request.jobMode = true;
                return request;
            }
    for (size_t i = first; i < arguments.size(); ++i)
        request.paths.Add(arguments[i]);
    return request;
}
