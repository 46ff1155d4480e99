; Read P_NSECT whole sectors, from logical sector P_FIRST on, into P_BUF.
        INCLUDE "disk_defs.asm"
        ORG PROGRAM
        DI
        LD SP,PARAMS
        XOR A
        LD (R_ERR),A
        LD HL,read_lsec
        CALL sectors
        CALL results
        HALT
        INCLUDE "disk_lib.asm"
