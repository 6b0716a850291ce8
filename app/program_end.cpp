#include "app/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/fatal.h"
#include "common/gbk.h"
#include "platform/message_box.h"
#include "platform/worker.h"
#include "state/shared_state.h"

namespace kuvona {

namespace {

int g_releaseRuns = 0;
bool g_released = false;

void showFatalError(int code, const std::string& message)
{
    messageBox(fatalErrorText(code, message), gbk("错误"), BoxErrorOk);
    exitProgram(-1);
}

} // namespace

void releaseSharedTexts()
{
    if (g_released)
        return;
    g_released = true;
    ++g_releaseRuns;
    std::string().swap(carrierCode);
    std::string().swap(appVersion);
    std::string().swap(captionSuffix);
    std::string().swap(clickedCarrierName);
}

int releaseSharedTextsRuns()
{
    return g_releaseRuns;
}

void exitProgram(int exitCode)
{
    releaseSharedTexts();
    terminateAllWorkers();
    std::fflush(nullptr);
    // Workers that are still unwinding end with the process; running static destructors under
    // them would race, so the process ends here.
    std::_Exit(exitCode);
}

void installFatalHandler()
{
    setFatalHandler(&showFatalError);
}

} // namespace kuvona
