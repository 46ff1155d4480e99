; A read command on one sector: select the drive (P_OPTS), seek P_TRACK,
; set sector P_SECTOR, give command P_CMD (read sector or read address) and
; read the data port into P_BUF while the controller asks, at most P_COUNT
; bytes.
        INCLUDE "disk_defs.asm"
        ORG PROGRAM
        DI
        LD SP,PARAMS
        LD A,(P_OPTS)
        OUT (DOPTS),A
        LD A,(P_TRACK)
        CALL seek
        LD A,(P_SECTOR)
        OUT (DSECW),A
        LD A,(P_CMD)
        OUT (DCMD),A
        IN A,(DSTATUS)
        LD (R_STCMD),A
        LD HL,(P_BUF)
        LD BC,(P_COUNT)
        CALL read_buf
        LD (R_DONE),DE
        CALL results
        HALT
        INCLUDE "disk_lib.asm"
