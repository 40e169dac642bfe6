// libkelvo-nftables.so: a batch of nftables commands through libnftables (see NftablesModule.h).
#include "modules/nftables/NftablesModule.h"

#include <nftables/libnftables.h>

#define KELVO_EXPORT extern "C" __attribute__((visibility("default")))

KELVO_EXPORT bool kelvo_nftables_run(const QByteArray &commands, QString *error)
{
    nft_ctx *context = nft_ctx_new(NFT_CTX_DEFAULT);
    if (!context) {
        *error = QStringLiteral("libnftables could not start");
        return false;
    }
    // Messages are kept, never printed on the program's own output.
    nft_ctx_buffer_output(context);
    nft_ctx_buffer_error(context);
    const bool done = nft_run_cmd_from_buffer(context, commands.constData()) == 0;
    if (!done) {
        *error = QString::fromLocal8Bit(nft_ctx_get_error_buffer(context)).trimmed();
        if (error->isEmpty())
            *error = QStringLiteral("nftables refused the rules");
    }
    nft_ctx_free(context);
    return done;
}
