; A positioning command: select the drive (P_OPTS), put P_TRACK in the
; data register (the target of a seek) and give command P_CMD.
        INCLUDE "disk_defs.asm"
        ORG PROGRAM
        DI
        LD SP,PARAMS
        LD A,(P_OPTS)
        OUT (DOPTS),A
        LD A,(P_TRACK)
        OUT (DDATAW),A
        LD A,(P_CMD)
        OUT (DCMD),A
        IN A,(DSTATUS)
        LD (R_STCMD),A
        CALL results
        HALT
        INCLUDE "disk_lib.asm"
