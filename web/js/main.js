// placeholder: replaced by the start-up
