#include "state/shared_state.h"

namespace kuvona {

std::string appVersion;
std::string captionSuffix;
std::string carrierCode;
std::string clickedCarrierName;
std::int32_t editRecordNo = 0;
WorkerId workerThread = 0;

MainControls& mainControls()
{
    static MainControls controls;
    return controls;
}

void endWorkerThread()
{
    terminateWorker(workerThread);
    // terminateWorker released the id; ids are never reused, so keeping the value is harmless.
}

} // namespace kuvona
