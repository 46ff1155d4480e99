; Write P_NSECT whole sectors from P_BUF, from logical sector P_FIRST on.
        INCLUDE "disk_defs.asm"
        ORG PROGRAM
        DI
        LD SP,PARAMS
        XOR A
        LD (R_ERR),A
        LD HL,write_lsec
        CALL sectors
        CALL results
        HALT
        INCLUDE "disk_lib.asm"
