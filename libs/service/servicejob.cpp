/*
 * Sends a job back to the service that handed it out; without a service, Release does nothing.
 */
#include "libs/service/servicejob.h"

#include "libs/service/service.h"

void ServiceJob::Release()
{
    if (service) service->ReleaseJob(this);
}
