/* The image in the card's main memory. Thread stacks, the page table and the buffer pools lie above it. */

CARD_MEMORY = 33292288;

/* What the hosted image is given for those, so that every simulated run shows that they fit. */
STACKS_AND_POOLS = CARD_MEMORY - 17M;

ENTRY(_start)

PHDRS {
  code PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS {
  .vectors 0 : { KEEP(*(.vectors)) } :code
  .text 0x4000 : { *(.text .text.*) }
  .rodata : {
    *(.rodata .rodata.* .sdata2 .sdata2.* .got .got2)
    . = ALIGN(4);
    constructors_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array .ctors))
    constructors_end = .;
  }

  .data ALIGN(4K) : { *(.data .data.* .sdata .sdata.*) } :data
  zmx_profile : { *(zmx_profile) }
  .bss ALIGN(32) : {
    zeroed_start = .;
    *(.sbss .sbss.* .bss .bss.* COMMON)
    . = ALIGN(4);
    zeroed_end = .;
  }

  /DISCARD/ : { *(.eh_frame .eh_frame_hdr .note.* .comment) }
}

ASSERT(zeroed_end + STACKS_AND_POOLS <= CARD_MEMORY, "the image with its stacks and pools does not fit the card")
